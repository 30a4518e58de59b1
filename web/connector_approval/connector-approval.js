// The answer to a browser's request to pair. Only this window may give it, the desktop ignores
// an approval that comes too soon, and the buttons arm late with the focus on Cancel, so a
// stray key press can only decline. Escape declines; no key approves.
(() => {
  const bridge = window.__FOLVENDRIX_BRIDGE__;
  const cancel = document.getElementById('cancel');
  const connect = document.getElementById('connect');
  let answering = false;

  const enable = (on) => {
    cancel.disabled = !on;
    connect.disabled = !on;
  };

  // True when the desktop took the answer. Outside the desktop window nothing can take it.
  async function send(approved) {
    if (!bridge || typeof bridge.ipcBase !== 'string') return false;
    const response = await fetch(bridge.ipcBase + 'connector_approve', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ approved }),
    });
    const text = await response.text();
    if (response.status !== 200) throw new Error(text || `connector_approve failed (${response.status})`);
    return JSON.parse(text) === true;
  }

  async function answer(approved) {
    if (answering) return;
    answering = true;
    enable(false);
    try {
      // A taken answer closes the window; anything else lets the person answer again.
      if (!(await send(approved))) enable(true);
    } catch (error) {
      console.error(error);
      enable(true);
    } finally {
      answering = false;
    }
  }

  connect.addEventListener('click', () => answer(true));
  cancel.addEventListener('click', () => answer(false));
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    answer(false);
  });

  setTimeout(() => {
    enable(true);
    cancel.focus();
  }, 700);
})();
