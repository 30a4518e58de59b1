// A reply's body as text, read chunk by chunk. WebKit's own Response.text() gathers a large
// body at a cost that grows with the square of its size (a 400 MB library listing took over
// 30 s, against 2 s read as a stream); decoding each chunk as it comes keeps it linear.
// Decodes exactly as text() does: UTF-8, a leading byte order mark dropped, bad bytes replaced.
export async function bodyText(response: Response): Promise<string> {
  const reader = response.body?.getReader();
  if (!reader) return response.text();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join('');
}
