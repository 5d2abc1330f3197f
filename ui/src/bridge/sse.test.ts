import { describe, expect, it } from 'vitest';
import { SseParser } from './sse';

describe('SseParser', () => {
  it('yields named events with their data and skips ping comments', () => {
    const p = new SseParser();
    const events = p.feed(': ping\n\nevent: sync://push-finished\ndata: {"ok":true}\n\n');
    expect(events).toEqual([{ event: 'sync://push-finished', data: '{"ok":true}' }]);
  });

  it('joins an event split across chunks, even inside a CRLF pair', () => {
    const p = new SseParser();
    expect(p.feed('event: backup://auto\r')).toEqual([]);
    expect(p.feed('\ndata: {"status":')).toEqual([]);
    expect(p.feed('"ok"}\r\n\r\n')).toEqual([{ event: 'backup://auto', data: '{"status":"ok"}' }]);
  });

  it('joins several data lines with a newline and names an unnamed event "message"', () => {
    const p = new SseParser();
    expect(p.feed('data: a\ndata:b\n\n')).toEqual([{ event: 'message', data: 'a\nb' }]);
  });

  it('forgets an event name that had no data before the blank line', () => {
    const p = new SseParser();
    expect(p.feed('event: x\n\ndata: 1\n\n')).toEqual([{ event: 'message', data: '1' }]);
  });
});
