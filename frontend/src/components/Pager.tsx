// "a–b of N" with the way to the other pages of a paged list.
import { formatNumber } from '../rules/format';

export function Pager(p: { offset: number; shown: number; total: number; pageSize: number; onOffset: (o: number) => void; label: string }) {
  if (p.total === 0) return null;
  const from = p.shown ? p.offset + 1 : 0;
  const to = p.offset + p.shown;
  return (
    <div className="pager" role="group" aria-label={p.label}>
      <span className="muted small" data-testid="pager-count">
        {formatNumber(from)}–{formatNumber(to)} of {formatNumber(p.total)}
      </span>
      {p.total > p.pageSize && (
        <>
          <button className="ghost small" disabled={p.offset === 0} onClick={() => p.onOffset(Math.max(0, p.offset - p.pageSize))}>
            Previous
          </button>
          <button className="ghost small" disabled={to >= p.total} onClick={() => p.onOffset(p.offset + p.pageSize)}>
            Next
          </button>
        </>
      )}
    </div>
  );
}
