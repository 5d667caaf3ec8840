// The interface's stores and the show sync.
export { useShowStore, showStore, NOT_A_SHOW, type ShowState } from './showStore';
export { useUiStore, uiStore, anyDialogOpen, type UiState, type ConfirmRequest } from './uiStore';
export { useProgrammerStore, selectedEntries, type ProgrammerState, type Values, type SelectMode } from './programmerStore';
export { useEngineStore, tubesActive, padExecutorUi, type EngineState, type ExecutorUi } from './engineStore';
export { useStageStore, type StageSettings } from './stageStore';
export { useUpdateStore } from './updateStore';
export { useRecentStore } from './recentStore';
export { scheduleShowSync, sendAimPoints, cancelShowSync } from './showSync';
export { buildFixtureOuts, buildExecutorOuts, tubeFixtureIds } from './engineRecords';
export { api, quiet, logIgnored } from './client';
export { useAddFixturesStore } from './addFixturesStore';
export { useOutputsStore } from './outputsStore';
