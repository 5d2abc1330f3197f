import { Fragment, useEffect, useState, type ReactNode } from 'react';
import { pageWindow } from './tablePaging';

export interface Column<R> {
  key: string;
  header: ReactNode;
  width?: string;
  align?: 'left' | 'right' | 'center';
  render?: (row: R) => ReactNode;
  /** A column that a narrow screen hides. */
  secondary?: boolean;
  /** Cells kept on one line (a date, a number, a document number). */
  nowrap?: boolean;
}

export interface DataTableProps<R> {
  columns: Column<R>[];
  rows: R[];
  rowKey: (row: R) => string;
  onRowClick?: (row: R) => void;
  selectedKey?: string | null;
  emptyText?: string;
  dense?: boolean;
  pageSize?: number;
  renderDetails?: (row: R) => ReactNode;
}

export function DataTable<R>({
  columns, rows, rowKey, onRowClick, selectedKey, emptyText = 'No records', dense = true, pageSize = 50, renderDetails,
}: DataTableProps<R>) {
  const [page, setPage] = useState(0);
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => setPage(0), [rows.length, pageSize]);

  const win = pageWindow(rows.length, page, pageSize);
  const shown = rows.slice(win.start, win.end);
  const span = columns.length + (renderDetails ? 1 : 0);
  const toggle = (key: string) =>
    setOpen((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <div className="table-wrap">
      <table className={dense ? 'table table-dense' : 'table'}>
        <thead>
          <tr>
            {renderDetails ? <th className="table-toggle-col" /> : null}
            {columns.map((c) => (
              <th key={c.key} className={c.secondary ? 'col-secondary' : undefined} style={{ width: c.width, textAlign: c.align }}>{c.header}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 ? (
            <tr>
              <td colSpan={span} className="table-empty">{emptyText}</td>
            </tr>
          ) : (
            shown.map((row) => {
              const key = rowKey(row);
              const expanded = open.has(key);
              const clickable = Boolean(onRowClick || renderDetails);
              return (
                <Fragment key={key}>
                  <tr
                    className={[key === selectedKey ? 'is-selected' : '', clickable ? 'is-clickable' : ''].join(' ').trim() || undefined}
                    onClick={() => {
                      if (renderDetails) toggle(key);
                      onRowClick?.(row);
                    }}
                  >
                    {renderDetails ? (
                      <td className="table-toggle-col">
                        <button
                          type="button"
                          className="table-toggle"
                          aria-label={expanded ? 'Hide details' : 'Show details'}
                          aria-expanded={expanded}
                          onClick={(e) => {
                            e.stopPropagation();
                            toggle(key);
                          }}
                        >
                          ▸
                        </button>
                      </td>
                    ) : null}
                    {columns.map((c) => (
                      <td key={c.key} className={c.secondary ? 'col-secondary' : undefined} style={{ textAlign: c.align, whiteSpace: c.nowrap ? 'nowrap' : undefined }}>
                        {c.render ? c.render(row) : String((row as Record<string, unknown>)[c.key] ?? '')}
                      </td>
                    ))}
                  </tr>
                  {renderDetails && expanded ? (
                    <tr className="table-details">
                      <td colSpan={span}>{renderDetails(row)}</td>
                    </tr>
                  ) : null}
                </Fragment>
              );
            })
          )}
        </tbody>
      </table>
      {win.footer ? (
        <div className="table-footer">
          <span>{win.footer}</span>
          <button type="button" className="btn btn-secondary btn-sm" disabled={win.start === 0} onClick={() => setPage((p) => Math.max(0, p - 1))}>Prev</button>
          <button type="button" className="btn btn-secondary btn-sm" disabled={win.end >= rows.length} onClick={() => setPage((p) => Math.min(win.pageCount - 1, p + 1))}>Next</button>
        </div>
      ) : null}
    </div>
  );
}
