export function ErrorBanner({ text, onClose }: { text: string; onClose: () => void }) {
  if (!text) return null;
  return (
    <div className="error-banner" role="alert">
      <span>{text}</span>
      <button className="ghost" aria-label="Dismiss error" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
