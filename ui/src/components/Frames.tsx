// Places of the panels and dialogs that other parts of the interface fill.
import { ProgrammerPanel } from './programmer/ProgrammerPanel';
import { SideTabs } from './ScenesPanel';

export { ExecutorBar } from './executors/ExecutorsPanel';
export { RecordDialog, ExecutorsDialog } from './ScenesPanel';
export { LeftView } from './live/LeftView';

export { ShortcutBar } from './ShortcutBar';
export { PoolStrip } from './pools/PoolStrip';
export const SidePanel = () => <SideTabs programmer={<ProgrammerPanel />} />;
export { LivePage } from './LivePage';

export { TubesDialog } from './tubes/TubesDialog';
export { PlanEditorDialog } from './plan/PlanEditorDialog';
export { CalibrationDialog } from './calibration/CalibrationDialog';
export { AddDialog } from './patch/AddDialog';
export { PatchDialog } from './patch/PatchDialog';
export { AutoProgramDialog } from './AutoProgramDialog';
export { OutputsDialog } from './outputs/OutputsDialog';
