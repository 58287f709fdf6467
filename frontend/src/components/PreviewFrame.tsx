// Generated HTML shown in a sandboxed frame: scripts never run and the
// document gets an origin of its own, so text from a crawled site (a page
// title carrying markup) cannot reach the application's page.
export function PreviewFrame({ html, title, slide }: { html: string; title: string; slide?: boolean }) {
  return (
    <div className={slide ? 'preview-frame slide' : 'preview-frame'}>
      <iframe sandbox="" srcDoc={html} title={title} referrerPolicy="no-referrer" />
    </div>
  );
}
