// The aim sign (a ring with four ticks), drawn rather than written: the page
// ships only Inter, which has no glyph for it.
export function AimSign() {
  return (
    <svg className="aimsign" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
      <circle cx="6" cy="6" r="3.2" />
      <path d="M6 0.5V3M6 9V11.5M0.5 6H3M9 6H11.5" />
    </svg>
  );
}
