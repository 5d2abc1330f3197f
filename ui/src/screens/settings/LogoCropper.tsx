// The logo cropper: the picked image on a stage of the chosen aspect, moved by
// dragging and zoomed by the wheel, the buttons or the slider; "Use logo" draws
// the visible part at the logo's size.
import { useEffect, useRef, useState, type PointerEvent, type WheelEvent } from 'react';
import { Button } from '../../components/Button';
import { Modal } from '../../components/Modal';
import {
  clampOffset, clampZoom, CROP_ASPECTS, cropScale, cropSource, logoSize, PNG_TEXT_LIMIT, stageSize, type Size,
} from './settingsRules';

const FALLBACK_SIZE: Size = { width: 300, height: 300 };

/** Draws the crop on a canvas: PNG, or JPEG on white when the PNG text is too long. */
function drawLogo(img: HTMLImageElement, image: Size, ratio: number, zoom: number, offset: { x: number; y: number }): string {
  const stage = stageSize(ratio);
  const out = logoSize(ratio);
  const src = cropSource(image, stage, zoom, offset);
  const canvas = document.createElement('canvas');
  canvas.width = out.width;
  canvas.height = out.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Could not draw the logo');
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, src.x, src.y, src.width, src.height, 0, 0, out.width, out.height);
  const png = canvas.toDataURL('image/png');
  if (png.length <= PNG_TEXT_LIMIT) return png;
  ctx.clearRect(0, 0, out.width, out.height);
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, out.width, out.height);
  ctx.drawImage(img, src.x, src.y, src.width, src.height, 0, 0, out.width, out.height);
  return canvas.toDataURL('image/jpeg', 0.85);
}

/** Mounted afresh for each picked image (the caller keys it by the image). */
export function LogoCropper({ source, onUse, onCancel }: { source: string | null; onUse: (dataUrl: string) => void; onCancel: () => void }) {
  const [aspect, setAspect] = useState(CROP_ASPECTS[0].key);
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const [image, setImage] = useState<Size | null>(null);
  const imgRef = useRef<HTMLImageElement | null>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);

  const ratio = CROP_ASPECTS.find((a) => a.key === aspect)?.ratio ?? 1;
  const stage = stageSize(ratio);

  // the offset is held again after every change of zoom, aspect or image
  useEffect(() => {
    if (!image) return;
    setOffset((o) => {
      const held = clampOffset(o, image, stage, zoom);
      return held.x === o.x && held.y === o.y ? o : held;
    });
  }, [image, stage.width, stage.height, zoom]);

  const changeZoom = (z: number) => setZoom(clampZoom(Math.round(z * 10000) / 10000));

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    drag.current = { x: e.clientX, y: e.clientY };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const from = drag.current;
    if (!from || !image) return;
    drag.current = { x: e.clientX, y: e.clientY };
    setOffset((o) => clampOffset({ x: o.x + e.clientX - from.x, y: o.y + e.clientY - from.y }, image, stage, zoom));
  };
  const onWheel = (e: WheelEvent<HTMLDivElement>) => changeZoom(zoom - 0.0015 * e.deltaY);

  const scale = image ? cropScale(image, stage, zoom) : 1;
  const shown = image ? { width: image.width * scale, height: image.height * scale } : null;

  const use = () => {
    const img = imgRef.current;
    if (!img || !image) return;
    onUse(drawLogo(img, image, ratio, zoom, offset));
  };

  return (
    <Modal
      open={source !== null}
      wide
      title="Crop logo"
      onClose={onCancel}
      footer={
        <>
          <Button variant="secondary" onClick={onCancel}>Cancel</Button>
          <Button onClick={use} disabled={!image}>Use logo</Button>
        </>
      }
    >
      <div className="logo-cropper">
        <div className="crop-aspects" role="group" aria-label="Aspect">
          {CROP_ASPECTS.map((a) => (
            <button key={a.key} type="button" className={a.key === aspect ? 'chip is-on' : 'chip'} aria-pressed={a.key === aspect}
              onClick={() => setAspect(a.key)}>
              {a.label}
            </button>
          ))}
        </div>
        <div
          className="crop-stage"
          data-testid="crop-stage"
          style={{ width: stage.width, height: stage.height }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={() => (drag.current = null)}
          onPointerCancel={() => (drag.current = null)}
          onWheel={onWheel}
        >
          {source ? (
            <img
              ref={imgRef}
              src={source}
              alt="Logo to crop"
              draggable={false}
              onLoad={(e) => {
                const el = e.currentTarget;
                setImage(el.naturalWidth > 0 && el.naturalHeight > 0 ? { width: el.naturalWidth, height: el.naturalHeight } : FALLBACK_SIZE);
              }}
              style={shown ? {
                width: shown.width,
                height: shown.height,
                left: (stage.width - shown.width) / 2 + offset.x,
                top: (stage.height - shown.height) / 2 + offset.y,
              } : { visibility: 'hidden' }}
            />
          ) : null}
        </div>
        <div className="crop-zoom">
          <Button variant="secondary" size="sm" aria-label="Zoom out" onClick={() => changeZoom(zoom - 0.25)}>−</Button>
          <input type="range" aria-label="Zoom" min={1} max={5} step={0.01} value={zoom} onChange={(e) => changeZoom(Number(e.target.value))} />
          <Button variant="secondary" size="sm" aria-label="Zoom in" onClick={() => changeZoom(zoom + 0.25)}>+</Button>
          <span className="crop-zoom-value">{`${zoom.toFixed(1)}×`}</span>
          <Button variant="ghost" size="sm" onClick={() => {
            setZoom(1);
            setOffset({ x: 0, y: 0 });
          }}>Reset</Button>
        </div>
        <p className="field-hint">Drag the image to reposition · scroll to zoom</p>
      </div>
    </Modal>
  );
}
