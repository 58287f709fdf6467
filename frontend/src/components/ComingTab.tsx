// A tab whose screens come in a later release.
export function ComingTab({ title, what }: { title: string; what: string }) {
  return (
    <div className="empty-state coming">
      <h2>{title}</h2>
      <p>Coming soon: {what} for the selected crawl.</p>
    </div>
  );
}
