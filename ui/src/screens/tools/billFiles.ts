// Reading an imported bill file into text: text files as they are, photos
// through the recognition engine, PDFs through their text layer or, when that
// holds no purchase line, by recognising their first pages. The engine and
// the PDF reader load on first use, from the page's own files.
import { parseBill } from './ocrRules';

export type BillFileKind = 'text' | 'image' | 'pdf';

/** The accept list of the import picker. */
export const BILL_FILE_ACCEPT = 'image/*,.pdf,.txt,.csv,text/plain,text/csv,application/pdf,application/vnd.ms-excel';

export const UNSUPPORTED_FILE = 'Unsupported file — use a photo, PDF, TXT, or CSV';

/** At most this many pages of a scanned PDF are recognised. */
export const PDF_PAGE_LIMIT = 5;

const extension = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
};

/** The kind of a picked file, by its type first and then its name; null when it cannot be read. */
export function billFileKind(name: string, type: string): BillFileKind | null {
  const ext = extension(name);
  if (['text/plain', 'text/csv', 'application/csv'].includes(type) || ['txt', 'csv', 'tsv'].includes(ext)) return 'text';
  if (type.startsWith('image/') || ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'tif', 'tiff'].includes(ext)) return 'image';
  if (type === 'application/pdf' || ext === 'pdf') return 'pdf';
  return null;
}

/** Lines with their white space collapsed and trimmed, empty ones dropped. */
export function tidyText(text: string): string {
  return text
    .split(/\r?\n/)
    .map((l) => l.replace(/\s+/g, ' ').trim())
    .filter((l) => l !== '')
    .join('\n');
}

/** The progress line for one report of the recognition engine. */
export function recognitionProgress(status: string, progress: unknown): string {
  if (status === 'recognizing text' && typeof progress === 'number') return `Reading bill… ${Math.round(progress * 100)}%`;
  return status.replace(/_/g, ' ');
}

/** How many pages of an n-page scanned PDF are recognised, and the notice when some are left out. */
export function pagesToScan(pageCount: number): { pages: number; notice: string | null } {
  const pages = Math.min(pageCount, PDF_PAGE_LIMIT);
  return { pages, notice: pageCount > PDF_PAGE_LIMIT ? `Only the first ${PDF_PAGE_LIMIT} pages were scanned` : null };
}

export interface BillFileHooks {
  progress: (text: string) => void;
  notice: (text: string) => void;
}

const ocrBase = () => new URL('/ocr', window.location.origin).href;

async function recognise(image: Blob, hooks: BillFileHooks): Promise<string> {
  const { createWorker, OEM } = await import('tesseract.js');
  const worker = await createWorker('eng', OEM.LSTM_ONLY, {
    workerPath: `${ocrBase()}/worker.min.js`,
    corePath: ocrBase(),
    langPath: ocrBase(),
    workerBlobURL: false,
    cacheMethod: 'none',
    logger: (m) => hooks.progress(recognitionProgress(m.status, m.progress)),
  });
  try {
    const result = await worker.recognize(image);
    return result.data.text ?? '';
  } finally {
    await worker.terminate();
  }
}

async function loadPdf(file: File) {
  const pdfjs = await import('pdfjs-dist');
  const { default: workerSrc } = await import('pdfjs-dist/build/pdf.worker.min.mjs?url');
  pdfjs.GlobalWorkerOptions.workerSrc = workerSrc;
  return pdfjs.getDocument({ data: new Uint8Array(await file.arrayBuffer()), isEvalSupported: false }).promise;
}

async function readPdf(file: File, hooks: BillFileHooks): Promise<string> {
  hooks.progress('Reading PDF…');
  const pdf = await loadPdf(file);
  try {
    const pages: string[] = [];
    for (let n = 1; n <= pdf.numPages; n++) {
      const page = await pdf.getPage(n);
      const content = await page.getTextContent();
      // text items joined by spaces, with a line break where the reader marks a line's end
      const text = content.items
        .map((i) => ('str' in i ? i.str + (i.hasEOL ? '\n' : ' ') : ''))
        .join('')
        .trim();
      if (text !== '') pages.push(text);
    }
    const layer = tidyText(pages.join('\n'));
    if (parseBill(layer).lines.length > 0) return layer;

    hooks.progress('PDF has little text — scanning pages…');
    const { pages: count, notice } = pagesToScan(pdf.numPages);
    const texts: string[] = [];
    for (let n = 1; n <= count; n++) {
      hooks.progress(`Rendering PDF page ${n} of ${count}…`);
      const page = await pdf.getPage(n);
      const viewport = page.getViewport({ scale: 2 });
      const canvas = document.createElement('canvas');
      canvas.width = Math.ceil(viewport.width);
      canvas.height = Math.ceil(viewport.height);
      const context = canvas.getContext('2d');
      if (!context) throw new Error('Could not draw the PDF page');
      await page.render({ canvasContext: context, viewport }).promise;
      const png = await new Promise<Blob>((resolve, reject) =>
        canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('Could not draw the PDF page'))), 'image/png'));
      hooks.progress(`Reading page ${n} of ${count}…`);
      const text = (await recognise(png, hooks)).trim();
      if (text !== '') texts.push(text);
    }
    if (notice) hooks.notice(notice);
    return tidyText(texts.join('\n'));
  } finally {
    await pdf.destroy();
  }
}

/** The bill text of a picked file. */
export async function readBillFile(file: File, hooks: BillFileHooks): Promise<string> {
  switch (billFileKind(file.name, file.type)) {
    case 'text':
      hooks.progress('Reading file…');
      return tidyText(await file.text());
    case 'image':
      hooks.progress('Loading OCR…');
      return tidyText(await recognise(file, hooks));
    case 'pdf':
      return readPdf(file, hooks);
    default:
      throw new Error(UNSUPPORTED_FILE);
  }
}
