export * from './types';
export { HOST_INTERNALS, hostInternals, hostWindow, createHostWindow, type HostInternals, type HostEvent } from './host';
export { inApp, commandClient, createCommandClient, invokeOrPreview, makeInvokeOrPreview, errorText, findNonFinite, type CommandClient } from './commandClient';
export { previewBackend, previewState, resetPreview, PLANS_KEY, type PreviewState, type PreviewExecutor } from './previewBackend';
export * as tubeWiring from './tubeWiring';
