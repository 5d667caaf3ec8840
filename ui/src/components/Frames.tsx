// Places of the panels and dialogs that other parts of the interface fill.
import type { ReactNode } from 'react';
import { useUiStore, type DialogFlag } from '../stores/uiStore';
import { useEscapeClose } from './ShowDialogs';
import { PoolStrip } from './pools/PoolStrip';
import { ProgrammerPanel } from './programmer/ProgrammerPanel';
import { SideTabs } from './scenesPanel';

export { ExecutorBar } from './executorsPanel';
export { RecordDialog, ExecutorsDialog } from './scenesPanel';

export function Frame({ name, className, children }: { name: string; className?: string; children?: ReactNode }) {
  return (
    <section className={`frame ${className ?? ''}`} data-frame={name} aria-label={name}>
      {children}
    </section>
  );
}

export { ShortcutBar } from './ShortcutBar';
export const PoolsStrip = PoolStrip;
export const LeftView = ({ large }: { large: boolean }) => <Frame name="left" className={`left${large ? ' left--large' : ''}`} />;
export const SidePanel = () => <SideTabs programmer={<ProgrammerPanel />} />;
export { LivePage } from './LivePage';

function DialogPlace({ flag, name }: { flag: DialogFlag; name: string }) {
  const open = useUiStore((s) => s[flag]);
  if (!open) return null;
  return <DialogShell flag={flag} name={name} />;
}

function DialogShell({ flag, name }: { flag: DialogFlag; name: string }) {
  const close = () => useUiStore.getState().closeDialog(flag);
  const keys = useEscapeClose(close);
  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog" role="dialog" aria-modal="true" data-frame={name}>
        <div className="dialog__head">
          <div className="grow" />
          <button className="btn btn--sm" aria-label="Fermer" onClick={close}>
            ✕
          </button>
        </div>
        <div className="dialog__body" />
      </div>
    </div>
  );
}

export const TubesDialog = () => <DialogPlace flag="tubesOpen" name="tubes" />;
export { PlanEditorDialog as PlanDialog } from './plan/PlanEditorDialog';
export { CalibrationDialog as CalibDialog } from './calibrationDialog';
export { AddDialog } from './patch/AddDialog';
export { PatchDialog } from './patch/PatchDialog';
export { AutoProgramDialog as AutoDialog } from './AutoProgramDialog';
export { OutputsDialog } from './outputs/OutputsDialog';
