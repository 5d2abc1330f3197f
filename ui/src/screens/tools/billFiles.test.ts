import { describe, expect, it } from 'vitest';
import { billFileKind, pagesToScan, readBillFile, recognitionProgress, tidyText, UNSUPPORTED_FILE } from './billFiles';

describe('imported bill files', () => {
  it.each([
    ['bill.txt', '', 'text'],
    ['BILL.CSV', '', 'text'],
    ['export.tsv', 'application/octet-stream', 'text'],
    ['noname', 'text/csv', 'text'],
    ['list.xls', 'application/csv', 'text'],
    ['photo.JPG', '', 'image'],
    ['scan.tiff', '', 'image'],
    ['camera', 'image/heic', 'image'],
    ['bill.pdf', '', 'pdf'],
    ['download', 'application/pdf', 'pdf'],
    // the type is looked at before the name, text before image before PDF
    ['scan.pdf', 'text/plain', 'text'],
    ['bill.pdf', 'image/png', 'image'],
    ['sheet.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', null],
    ['archive.zip', '', null],
    ['pdf', '', null],
  ])('%s (%s) reads as %s', (name, type, kind) => {
    expect(billFileKind(name, type)).toBe(kind);
  });

  it('tidies extracted text into trimmed, single-spaced, non-empty lines', () => {
    expect(tidyText('  Notebook \t 2   50 \r\n\n   \nPen  5 10\n')).toBe('Notebook 2 50\nPen 5 10');
    expect(tidyText(' \n\t')).toBe('');
  });

  it.each([
    ['recognizing text', 0.426, 'Reading bill… 43%'],
    ['recognizing text', 1, 'Reading bill… 100%'],
    ['recognizing text', undefined, 'recognizing text'],
    ['loading_language_traineddata', 0.5, 'loading language traineddata'],
    ['initializing tesseract', 0, 'initializing tesseract'],
  ])('progress of %s at %s', (status, progress, text) => {
    expect(recognitionProgress(status, progress)).toBe(text);
  });

  it.each([
    [1, 1, null],
    [5, 5, null],
    [6, 5, 'Only the first 5 pages were scanned'],
    [40, 5, 'Only the first 5 pages were scanned'],
  ])('a scanned PDF of %i pages has %i recognised', (count, pages, notice) => {
    expect(pagesToScan(count)).toEqual({ pages, notice });
  });

  it('reads a text file as tidied text and refuses other kinds', async () => {
    const seen: string[] = [];
    const hooks = { progress: (t: string) => seen.push(t), notice: (t: string) => seen.push(t) };
    await expect(readBillFile(new File(['Notebook  2 50\r\n\r\nPen 5 10'], 'bill.txt', { type: 'text/plain' }), hooks))
      .resolves.toBe('Notebook 2 50\nPen 5 10');
    expect(seen).toEqual(['Reading file…']);
    await expect(readBillFile(new File(['PK'], 'book.xlsx', { type: '' }), hooks)).rejects.toThrow(UNSUPPORTED_FILE);
  });
});
