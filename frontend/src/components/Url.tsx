// A URL or path cut to fit its cell, with the full text on hover, and the
// status badge of a page.
import { statusClass, truncate } from '../rules/format';

export function Url({ text, max = 70, className }: { text: string; max?: number; className?: string }) {
  return (
    <span className={`url ${className ?? ''}`} title={text}>
      {truncate(text, max)}
    </span>
  );
}

export function StatusBadge({ code }: { code: number }) {
  return <span className={`status-badge s${statusClass(code)}`}>{code || '—'}</span>;
}
