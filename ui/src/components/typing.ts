// Whether the user is typing where an event starts: inside an input, a text
// area, a select or an editable element. The keyboard commands and the user
// shortcuts stand back there, and a text selection may start there.
const typingFields = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

export function isTyping(target: EventTarget | null): boolean {
  const el = target as (Element & { isContentEditable?: boolean }) | null;
  if (!el || typeof el.closest !== 'function') return false;
  return el.isContentEditable === true || !!el.closest(typingFields);
}
