// Number fields: select the whole amount on focus, and drop focus on a wheel turn
// so scrolling the page never changes an amount. Installed once on the document.
function isNumberInput(target: EventTarget | null): target is HTMLInputElement {
  return target instanceof HTMLInputElement && target.type === 'number';
}

function onFocusIn(event: FocusEvent): void {
  if (isNumberInput(event.target)) event.target.select();
}

function onWheel(event: WheelEvent): void {
  const target = event.target;
  if (isNumberInput(target) && target.ownerDocument.activeElement === target) target.blur();
}

export function installNumberInputRules(doc: Document = document): () => void {
  doc.addEventListener('focusin', onFocusIn);
  // Capture: the blur must happen before the browser applies the wheel to the value.
  doc.addEventListener('wheel', onWheel, { capture: true, passive: true });
  return () => {
    doc.removeEventListener('focusin', onFocusIn);
    doc.removeEventListener('wheel', onWheel, { capture: true });
  };
}
