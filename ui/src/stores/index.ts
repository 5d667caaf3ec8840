// The two stores of the interface and the show sync.
export { useShowStore, showStore, NOT_A_SHOW, type ShowState } from './showStore';
export { useUiStore, uiStore, anyDialogOpen, tubesActive, padExecutorUi, type UiState, type ExecutorUi, type ConfirmRequest } from './uiStore';
export { scheduleShowSync, sendAimPoints, cancelShowSync } from './showSync';
export { buildFixtureOuts, buildExecutorOuts, tubeFixtureIds } from './engineRecords';
