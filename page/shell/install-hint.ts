// Ctrl+Alt+I hint for screens where the installation dialog cannot open yet.
// (Contract stub: the pairing work fills it in.)
export function useInstallHotkeyHint(_text: string): void {}
