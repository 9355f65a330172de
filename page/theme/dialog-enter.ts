// The dialog Enter rule: Enter inside a dialog clicks the last enabled contained
// button of its actions, so screens never handle Enter themselves. Installed once
// on the document (bubble phase), so a screen that handled Enter first wins.
const ACTION_SELECTOR = '.MuiDialogActions-root button.MuiButton-contained:not([disabled])';
const SKIPPED_TAGS = new Set(['TEXTAREA', 'BUTTON', 'A']);
const SKIPPED_ROLES = new Set(['combobox', 'option', 'listbox']);

/** Whether this key press should submit the dialog that holds its target. */
export function shouldEnterSubmitDialog(event: KeyboardEvent): boolean {
  if (event.key !== 'Enter' || event.defaultPrevented || event.isComposing) return false;
  if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return false;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  if (SKIPPED_TAGS.has(target.tagName)) return false;
  const role = target.getAttribute('role');
  return !(role && SKIPPED_ROLES.has(role));
}

/** The last enabled contained action of the dialog around `from`, or null. */
export function lastEnabledDialogAction(from: Element): HTMLButtonElement | null {
  const dialog = from.closest('.MuiDialog-root, [role="dialog"]');
  if (!dialog) return null;
  const buttons = dialog.querySelectorAll<HTMLButtonElement>(ACTION_SELECTOR);
  return buttons[buttons.length - 1] ?? null;
}

function onKeyDown(event: KeyboardEvent): void {
  if (!shouldEnterSubmitDialog(event)) return;
  const target = event.target as Element;
  if (!target.closest('.MuiDialog-root, [role="dialog"]')) return;
  const action = lastEnabledDialogAction(target);
  if (!action) return;
  event.preventDefault();
  event.stopPropagation();
  action.click();
}

/** Installs the rule on a document; returns the uninstall. */
export function installDialogEnterRule(doc: Document = document): () => void {
  doc.addEventListener('keydown', onKeyDown);
  return () => doc.removeEventListener('keydown', onKeyDown);
}
