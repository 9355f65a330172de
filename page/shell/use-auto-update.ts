// The update check: asks the host's updater once and offers the restart.
// (Contract stub: the updater work fills it in.)
export function useAutoUpdate(): void {}
