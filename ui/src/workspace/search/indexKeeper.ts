// The index's side of the conversation with the page: requests in, replies
// out, one at a time and in order. It runs in the search worker, or on the
// page itself where workers do not exist. Whatever a request does, the
// keeper answers it: a failure becomes an error reply, never an exception
// that would leave the page waiting.
import { FullTextIndex, type PreparedPart } from './fullTextIndex';
import { documentAt, resultOf, type IndexPage, type SearchResult, type StoredFields } from './searchDocuments';

/** A request from the page; `id` pairs it with its reply. */
export type IndexRequest =
  | { id: number; kind: 'add'; page: IndexPage }
  | { id: number; kind: 'remove'; ids: string[] }
  | { id: number; kind: 'prepare'; part?: PreparedPart }
  | { id: number; kind: 'query'; text: string; limit: number };

/** The reply to the request with the same `id`. */
export type IndexReply = { id: number; ok: true; documents: number; results?: SearchResult[] } | { id: number; ok: false; error: string };

/** Holds one index and answers requests on it. */
export class IndexKeeper {
  private readonly index = new FullTextIndex<StoredFields>();

  /** Carries out `request` and gives its reply; never throws. */
  handle(request: IndexRequest): IndexReply {
    try {
      let results: SearchResult[] | undefined;
      switch (request.kind) {
        case 'add':
          for (let n = 0; n < request.page.ids.length; n++) this.index.add(documentAt(request.page, n));
          break;
        case 'remove':
          for (const id of request.ids) this.index.remove(id);
          break;
        case 'prepare':
          this.index.prepare(request.part);
          break;
        case 'query':
          results = this.index.search(request.text, request.limit).map(resultOf);
          break;
        default:
          throw new Error(`unknown request ${(request as { kind?: unknown }).kind}`);
      }
      return { id: request.id, ok: true, documents: this.index.documentCount, results };
    } catch (error) {
      return { id: request?.id ?? -1, ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  }
}
