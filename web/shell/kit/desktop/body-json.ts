// A JSON reply parsed while it arrives. The library's listing runs to hundreds of megabytes:
// gathered into one text and then parsed, the text, its pieces and the parsed records were all
// alive at once. Here the outer two levels (the reply's object and the lists in it) are built as
// the text comes, and each value inside them (one record) is handed to JSON.parse as soon as its
// last character is in, so only the text of the record under way is kept. The value is the one
// JSON.parse gives for the whole text.
import { textPieces } from './body-text';

/** Values nested this deep or deeper are parsed whole; the levels above are built here. */
const WHOLE_DEPTH = 2;

type Container = unknown[] | Record<string, unknown>;

interface Level {
  container: Container;
  /** The key whose value comes next, in an object. */
  key: string | null;
}

/** What the next character that is not white space must start. */
type Expecting = 'value' | 'value-or-end' | 'key' | 'key-or-end' | 'colon' | 'comma-or-end' | 'nothing';

/** A value read whole: where it starts in `text` (-1: in `carry`), and how far the scan has come. */
interface Whole {
  start: number;
  kind: 'nested' | 'string' | 'key' | 'literal';
  depth: number;
  inString: boolean;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

/** How many backslashes stand right before `at` in `text`, from `from` on; -1 when all of them do. */
function slashesBefore(text: string, at: number, from: number): number {
  let i = at - 1;
  while (i >= from && text.charCodeAt(i) === BACKSLASH) i -= 1;
  return i < from ? -1 : at - 1 - i;
}

function put(level: Level, value: unknown): void {
  if (Array.isArray(level.container)) {
    level.container.push(value);
    return;
  }
  // As JSON.parse does: "__proto__" is a key like any other, never the prototype.
  Object.defineProperty(level.container, level.key ?? '', { value, writable: true, enumerable: true, configurable: true });
  level.key = null;
}

export class StreamedJson {
  /** The piece being read; each is scanned once, and only a value cut by its end is carried on. */
  private text = '';
  /** The start of the value under way, from the pieces before this one. */
  private carry = '';
  private pos = 0;
  private whole: Whole | null = null;
  private readonly levels: Level[] = [];
  private expecting: Expecting = 'value';
  private result: unknown = undefined;
  private seen = false;

  /** Takes the next piece of the text. */
  push(piece: string): void {
    if (piece === '') return;
    this.seen = true;
    // The piece before has been read to its end: only the value under way goes on with this one.
    if (this.whole) {
      this.carry += this.whole.start < 0 ? this.text : this.text.slice(this.whole.start);
      this.whole.start = -1;
    }
    this.text = piece;
    this.pos = 0;
    this.run(false);
  }

  /** The value, once the text is complete; an empty text is null. Malformed text throws. */
  end(): unknown {
    if (!this.seen) return null;
    this.run(true);
    if (this.expecting !== 'nothing') throw new SyntaxError('Unexpected end of JSON input');
    this.text = '';
    this.carry = '';
    return this.result;
  }

  private fail(): never {
    throw new SyntaxError(`Unexpected character in JSON at position ${this.pos}`);
  }

  private run(final: boolean): void {
    const { text } = this;
    while (this.pos < text.length || (final && this.whole)) {
      if (this.whole) {
        const end = this.scanWhole(final);
        if (end < 0) return;
        const whole = this.whole;
        const value: unknown = JSON.parse(whole.start < 0 ? this.carry + text.slice(0, end) : text.slice(whole.start, end));
        const kind = whole.kind;
        this.whole = null;
        this.carry = '';
        this.pos = end;
        if (kind === 'key') {
          this.levels[this.levels.length - 1]!.key = value as string;
          this.expecting = 'colon';
        } else this.deliver(value);
        continue;
      }
      const code = text.charCodeAt(this.pos);
      if (isSpace(code)) {
        this.pos += 1;
        continue;
      }
      this.step(code);
    }
  }

  private step(code: number): void {
    const char = String.fromCharCode(code);
    const expecting = this.expecting;
    if ((expecting === 'value-or-end' && char === ']') || (expecting === 'key-or-end' && char === '}')) return this.close();
    switch (expecting) {
      case 'value':
      case 'value-or-end':
        if ((char === '{' || char === '[') && this.levels.length < WHOLE_DEPTH) return this.open(char === '{' ? {} : []);
        return this.startWhole(char === '{' || char === '[' ? 'nested' : char === '"' ? 'string' : 'literal');
      case 'key':
      case 'key-or-end':
        if (char !== '"') this.fail();
        return this.startWhole('key');
      case 'colon':
        if (char !== ':') this.fail();
        this.pos += 1;
        this.expecting = 'value';
        return;
      case 'comma-or-end': {
        const array = Array.isArray(this.levels[this.levels.length - 1]!.container);
        if (char === ',') {
          this.pos += 1;
          this.expecting = array ? 'value' : 'key';
          return;
        }
        if (char === (array ? ']' : '}')) return this.close();
        return this.fail();
      }
      case 'nothing':
        return this.fail();
    }
  }

  private open(container: Container): void {
    this.levels.push({ container, key: null });
    this.pos += 1;
    this.expecting = Array.isArray(container) ? 'value-or-end' : 'key-or-end';
  }

  private close(): void {
    this.pos += 1;
    this.deliver(this.levels.pop()!.container);
  }

  private deliver(value: unknown): void {
    const level = this.levels[this.levels.length - 1];
    if (!level) {
      this.result = value;
      this.expecting = 'nothing';
      return;
    }
    // A container built here joins its parent once closed, as JSON.parse adds it.
    put(level, value);
    this.expecting = 'comma-or-end';
  }

  private startWhole(kind: Whole['kind']): void {
    this.whole = { start: this.pos, kind, depth: 0, inString: kind === 'string' || kind === 'key' };
    this.pos += 1;
    if (kind === 'nested') this.whole.depth = 1;
  }

  /** True when the quote at `at` closes its string: an even number of backslashes before it. */
  private closesString(at: number): boolean {
    const whole = this.whole!;
    let slashes = slashesBefore(this.text, at, Math.max(whole.start, 0));
    // Backslashes back to the start of this piece: the count goes on in the carried text, which
    // begins with the value's own first character, never a backslash.
    if (slashes < 0) slashes = at + slashesBefore(this.carry, this.carry.length, 0);
    return slashes % 2 === 0;
  }

  /** Scans the value under way from `pos`; its end (one past its last character), or -1 for more text. */
  private scanWhole(final: boolean): number {
    const whole = this.whole!;
    const { text } = this;
    let at = this.pos;
    if (whole.kind === 'literal') {
      while (at < text.length) {
        const c = text.charCodeAt(at);
        if (isSpace(c) || c === 0x2c || c === 0x5d || c === 0x7d) break;
        at += 1;
      }
      this.pos = at;
      return at < text.length || final ? at : -1;
    }
    while (at < text.length) {
      if (whole.inString) {
        const quote = text.indexOf('"', at);
        if (quote < 0) {
          at = text.length;
          break;
        }
        at = quote + 1;
        if (!this.closesString(quote)) continue;
        whole.inString = false;
        if (whole.depth === 0) {
          this.pos = at;
          return at;
        }
        continue;
      }
      const c = text.charCodeAt(at);
      at += 1;
      if (c === QUOTE) whole.inString = true;
      else if (c === 0x7b || c === 0x5b) whole.depth += 1;
      else if (c === 0x7d || c === 0x5d) {
        whole.depth -= 1;
        if (whole.depth === 0) {
          this.pos = at;
          return at;
        }
      }
    }
    this.pos = at;
    // Cut short: JSON.parse of what there is reports it.
    return final ? at : -1;
  }
}

/** The reply's body, read chunk by chunk, parsed as JSON while it arrives; an empty body is null. */
export async function bodyJson(response: Response): Promise<unknown> {
  const parsed = new StreamedJson();
  for await (const piece of textPieces(response)) parsed.push(piece);
  return parsed.end();
}
