// Generated HTML shown in a sandboxed frame: scripts never run and the
// document gets an origin of its own, so text from a crawled site (a page
// title carrying markup) cannot reach the application's page.
import { useEffect, useRef, useState } from 'react';

// A slide is laid out for a 1920 × 1080 screen and shown scaled down to the
// width at hand.
const SLIDE_WIDTH = 1920;
const SLIDE_HEIGHT = 1080;

export function PreviewFrame({ html, title, slide }: { html: string; title: string; slide?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(1);
  useEffect(() => {
    const el = box.current;
    if (!slide || !el) return;
    const fit = () => setScale(el.clientWidth / SLIDE_WIDTH || 1);
    fit();
    const ro = new ResizeObserver(fit);
    ro.observe(el);
    return () => ro.disconnect();
  }, [slide]);
  return (
    <div ref={box} className={slide ? 'preview-frame slide' : 'preview-frame'}>
      <iframe
        sandbox=""
        srcDoc={html}
        title={title}
        referrerPolicy="no-referrer"
        style={slide ? { width: SLIDE_WIDTH, height: SLIDE_HEIGHT, transform: `scale(${scale})`, transformOrigin: '0 0' } : undefined}
      />
    </div>
  );
}
