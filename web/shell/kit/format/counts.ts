// A count with its noun, as lists and summaries say it ("1 case", "1,200 papers").

export function countNoun(count: number, noun: string, plural: string = `${noun}s`): string {
  return `${count.toLocaleString()} ${count === 1 ? noun : plural}`;
}
