// A reply's body read chunk by chunk. WebKit's own Response.text() and arrayBuffer() gather a
// large body at a cost that grows with the square of its size (a 400 MB library listing took
// over 30 s, against 2 s read as a stream; a 400 MB PDF 20 s); reading each chunk as it comes
// keeps it linear.

// Decodes exactly as text() does: UTF-8, a leading byte order mark dropped, bad bytes replaced;
// one piece of text per chunk, for a reader that uses each as it comes.
export async function* textPieces(response: Response): AsyncGenerator<string> {
  const reader = response.body?.getReader();
  if (!reader) {
    yield await response.text();
    return;
  }
  const decoder = new TextDecoder();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      yield decoder.decode(value, { stream: true });
    }
  } finally {
    reader.releaseLock();
  }
  yield decoder.decode();
}

export async function bodyText(response: Response): Promise<string> {
  const parts: string[] = [];
  for await (const piece of textPieces(response)) parts.push(piece);
  return parts.join('');
}

// The bytes exactly as arrayBuffer() gives them: one buffer of the declared length filled in
// place, or the chunks joined once when the length is unknown or wrong.
export async function bodyBytes(response: Response): Promise<ArrayBuffer> {
  const reader = response.body?.getReader();
  if (!reader) return response.arrayBuffer();
  const declared = Number(response.headers.get('Content-Length') ?? NaN);
  const chunks: Uint8Array[] = [];
  let whole = Number.isSafeInteger(declared) && declared >= 0 ? new Uint8Array(declared) : null;
  let filled = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (whole && filled + value.length <= whole.length) whole.set(value, filled);
    else {
      if (whole) chunks.push(whole.subarray(0, filled));
      whole = null;
      chunks.push(value);
    }
    filled += value.length;
  }
  if (whole && filled === whole.length) return whole.buffer as ArrayBuffer;
  if (whole) chunks.push(whole.subarray(0, filled));
  const joined = new Uint8Array(filled);
  chunks.reduce((at, chunk) => (joined.set(chunk, at), at + chunk.length), 0);
  return joined.buffer;
}
