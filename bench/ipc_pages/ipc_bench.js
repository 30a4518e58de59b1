// Drives the command bridge from the page: many small round trips, one large raw reply and
// one large raw request, and reports the page's own timings to the native side.
const base = window.__FOLVENDRIX_BRIDGE__.ipcBase;
const post = (key, body, type = "application/json") =>
  fetch(base + encodeURIComponent(key), { method: "POST", headers: { "Content-Type": type }, body });

const params = new URLSearchParams(location.search);
const rounds = Number(params.get("rounds") ?? 2000);
const replyBytes = Number(params.get("reply") ?? 30 * 1024 * 1024);
const requestBytes = Number(params.get("request") ?? 200 * 1024 * 1024);

(async () => {
  for (let i = 0; i < 50; i++) await (await post("bench_echo", "{}")).json();  // warm up
  let t = performance.now();
  for (let i = 0; i < rounds; i++) await (await post("bench_echo", `{"i":${i}}`)).json();
  const roundTripMicros = ((performance.now() - t) * 1000) / rounds;

  t = performance.now();
  for (let i = 0; i < 200; i++) await (await fetch("/index.html")).text();
  const assetMicros = ((performance.now() - t) * 1000) / 200;
  await post("bench_mark", "{}");
  t = performance.now();
  const reply = await (await post("bench_reply", JSON.stringify({ bytes: replyBytes }))).arrayBuffer();
  const replyMillis = performance.now() - t;

  const body = new Uint8Array(requestBytes);
  body[requestBytes - 1] = 7;
  await post("bench_mark", "{}");
  t = performance.now();
  const got = await (await post("bench_request", body, "application/octet-stream")).json();
  const requestMillis = performance.now() - t;

  await post("bench_done", JSON.stringify({
    rounds, roundTripMicros, assetMicros, replyBytes: reply.byteLength, replyMillis, requestBytes: got, requestMillis,
  }));
})();
