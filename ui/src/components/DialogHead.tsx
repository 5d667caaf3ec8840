// The head row of a dialog box: its title, a line under it, its own buttons
// and the close cross.
import type { ReactNode } from 'react';

export function DialogHead({
  title, titleId, sub, close, children,
}: { title: ReactNode; titleId?: string; sub?: ReactNode; close: () => void; children?: ReactNode }) {
  return (
    <div className="dialog__head">
      <h1 id={titleId}>{title}</h1>
      {sub && <span className="small muted">{sub}</span>}
      <div className="grow" />
      {children}
      <button className="btn btn--sm" aria-label="Fermer" onClick={close}>
        ✕
      </button>
    </div>
  );
}
