// Types of the page progress bar library (it ships none): only what the kit calls.
declare module 'nprogress' {
  interface NProgressOptions {
    showSpinner: boolean;
    minimum: number;
    trickleSpeed: number;
  }
  const NProgress: {
    start(): typeof NProgress;
    done(force?: boolean): typeof NProgress;
    isStarted(): boolean;
    configure(options: Partial<NProgressOptions>): typeof NProgress;
    status: number | null;
  };
  export default NProgress;
}
