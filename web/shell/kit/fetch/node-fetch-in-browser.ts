// The citation reader's library imports node-fetch for its Node side and uses the page's own
// fetch in a browser. The build points that import here, so no Node module is bundled (or
// warned about) for a path the page never takes.
export const Headers = globalThis.Headers;
export default function nodeFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  return globalThis.fetch(input, init);
}
