// The start-up splash of the page: queued steps at least 260 ms apart, a
// minimum time on screen, and a forced removal if start-up never ends.
const STEP_GAP_MS = 260;
const MIN_SPLASH_MS = 1150;
const FORCED_MS = 12000;
const FADE_MS = 500;

let lastStep = 0;
let chain: Promise<void> = Promise.resolve();

const now = (): number => performance.now();
const wait = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, Math.max(0, ms)));
const splash = (): HTMLElement | null => document.getElementById('splash');

export function splashStep(text: string, percent: number): Promise<void> {
  chain = chain.then(async () => {
    await wait(STEP_GAP_MS - (now() - lastStep));
    const step = document.getElementById('splash-step');
    const fill = document.getElementById('splash-fill');
    if (step) step.textContent = text;
    if (fill) {
      fill.style.transitionDuration = '0.45s';
      fill.style.width = `${percent}%`;
    }
    lastStep = now();
  });
  return chain;
}

function fadeOut(el: HTMLElement): void {
  el.classList.add('splash--out');
  setTimeout(() => el.remove(), FADE_MS);
}

export async function finishSplash(): Promise<void> {
  const el = splash();
  if (!el || el.dataset.done) return;
  el.dataset.done = '1';
  await splashStep('Prêt', 100);
  await wait(Math.max(320, MIN_SPLASH_MS - now()));
  fadeOut(el);
}

export function armForcedSplashRemoval(): void {
  setTimeout(() => {
    const el = splash();
    if (el && !el.classList.contains('splash--out')) fadeOut(el);
  }, FORCED_MS);
}
