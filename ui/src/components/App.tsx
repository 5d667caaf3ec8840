// The root view; panels and dialogs are placed here as they arrive.
export function App() {
  return null;
}
