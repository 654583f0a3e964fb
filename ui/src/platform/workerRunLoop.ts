/**
 * Runs `work` inside a worker with its run loop kept turning, and settles as
 * `work` does. WebKitGTK can leave an idle worker's async WebAssembly compile
 * unsettled; a ticking no-op timer keeps the worker's run loop turning until
 * it settles. The timer is stopped however `work` ends.
 */
export async function withRunLoopTurning<T>(work: () => Promise<T>): Promise<T> {
  const keepAlive = setInterval(() => {}, 50);
  try {
    return await work();
  } finally {
    clearInterval(keepAlive);
  }
}
