// The part of citation-js's core that the citation import uses; the package ships no types.
declare module '@citation-js/core' {
  export interface CiteOptions {
    /** Reads the input as this type instead of guessing it. */
    forceType?: string;
  }
  export class Cite {
    constructor(data: unknown, options?: CiteOptions);
    /** The records read, as CSL-JSON objects. */
    readonly data: unknown[];
  }
}
