// How many times each part of the programmer and the pools has drawn: the
// render test and the fader benchmark read it through the test hook.
export const panelRenders = new Map<string, number>();

export function noteRender(name: string): void {
  panelRenders.set(name, (panelRenders.get(name) ?? 0) + 1);
}
