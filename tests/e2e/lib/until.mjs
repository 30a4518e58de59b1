// Polls a condition until it holds, for the cases' waits that no locator expresses.

/** Resolves with the condition's first truthy value; throws `what` once `timeout` ms have passed. */
export async function until(condition, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(what);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
