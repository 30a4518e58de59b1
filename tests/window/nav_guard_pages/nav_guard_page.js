// Our page in the guarded main window. At "/" it fills frames of every kind and says what they
// hold; at an in-app path it says where it arrived. The test then moves the main frame.
const call = (key, args) =>
  fetch(`ipc://localhost/${encodeURIComponent(key)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args ?? {}),
  });

const loaded = (frame) => new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
const textOf = (frame) => {
  try {
    return frame.contentDocument?.body?.textContent ?? null;
  } catch (e) {
    return `unreadable: ${e}`;
  }
};

async function fillFrames() {
  const port = new URLSearchParams(location.search).get("port");
  const outside = document.createElement("iframe");
  outside.src = `http://127.0.0.1:${port}/frame`;
  const srcdoc = document.createElement("iframe");
  srcdoc.srcdoc = "<p>from srcdoc</p>";
  const blob = document.createElement("iframe");
  blob.src = URL.createObjectURL(new Blob(["<p>from blob</p>"], { type: "text/html" }));
  const all = [outside, srcdoc, blob].map(loaded);
  document.body.append(outside, srcdoc, blob);
  await Promise.all(all);
  await call("test_frames", { srcdoc: textOf(srcdoc), blob: textOf(blob), top: location.href });
}

window.folvendrixTest = { call };
if (location.pathname === "/" || location.pathname === "/index.html") fillFrames();
else call("test_arrived", { href: location.href });
