import { bridgeToken, TOKEN_HEADER } from './token';
import { errorText } from './errors';

/** The answer envelope of /api/invoke and /api/shell: {"ok": VALUE} or {"err": TEXT}. */
type Envelope = { ok: unknown } | { err: unknown };

/**
 * POSTs a JSON body to one of the back end's /api routes and unwraps its
 * envelope: resolves with `ok`, rejects with an Error carrying `err`'s text.
 */
export async function postEnvelope(path: string, body: unknown): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: bridgeToken() },
      body: JSON.stringify(body ?? {}),
      cache: 'no-store',
    });
  } catch (e) {
    throw new Error(`cannot reach Ledgora's back end: ${errorText(e)}`);
  }
  if (response.status === 401) {
    throw new Error('the back end refused this page (open Ledgora again from its window or the address it printed)');
  }
  if (!response.ok) {
    throw new Error(`the back end answered HTTP ${response.status}`);
  }
  let envelope: Envelope;
  try {
    envelope = (await response.json()) as Envelope;
  } catch {
    throw new Error('the back end sent an answer that is not JSON');
  }
  if (envelope !== null && typeof envelope === 'object') {
    if ('ok' in envelope) return envelope.ok;
    if ('err' in envelope) throw new Error(errorText(envelope.err));
  }
  throw new Error('the back end sent an answer without ok or err');
}
