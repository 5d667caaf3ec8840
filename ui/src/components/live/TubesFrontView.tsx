// Every LED of the tubes seen from the front, in the colours the backend
// sends them: one preview request per animation frame at most, 80 ms apart.
import { useEffect, useRef } from 'react';
import type { TubesConfig } from '../../api/types';
import { frontLayout, pickTube, type TubeHit } from '../../model/tubesFront';
import { api } from '../../stores/client';
import { drawTubes } from './drawTubes';

export const PREVIEW_GAP_MS = 80;

export interface TubesFrontViewProps {
  config: TubesConfig | null;
  highlight?: number | null;
  labels?: boolean;
  selected?: readonly number[];
  onPick?: (index: number, additive: boolean) => void;
}

export function TubesFrontView({ config, highlight = null, labels = true, selected, onPick }: TubesFrontViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const hits = useRef<TubeHit[]>([]);
  // Read at drawing time, so a new config or selection needs no restart.
  const props = useRef({ config, highlight, selected });
  props.current = { config, highlight, selected };

  useEffect(() => {
    let live = true;
    let pending = false;
    let last = -Infinity;
    let frame = 0;
    const draw = (bytes: Uint8Array) => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      const W = canvas.clientWidth;
      const H = canvas.clientHeight;
      const r = window.devicePixelRatio || 1;
      const bw = Math.round(W * r);
      const bh = Math.round(H * r);
      if (canvas.width !== bw || canvas.height !== bh) {
        canvas.width = bw;
        canvas.height = bh;
      }
      ctx.setTransform(r, 0, 0, r, 0, 0);
      ctx.clearRect(0, 0, W, H);
      const p = props.current;
      const tubes = Array.isArray(p.config?.tubes) ? p.config!.tubes : [];
      const layout = frontLayout(tubes, W, H, labels);
      hits.current = layout.hits;
      drawTubes(ctx, layout, bytes, { highlight: p.highlight ?? null, selected: new Set(p.selected ?? []), labels });
    };
    const loop = (now: number) => {
      if (!live) return;
      if (!pending && now - last >= PREVIEW_GAP_MS) {
        pending = true;
        last = now;
        api
          .tubePreview()
          .then((bytes) => {
            if (live) draw(bytes);
          })
          .catch(() => {})
          .finally(() => {
            pending = false;
          });
      }
      frame = requestAnimationFrame(loop);
    };
    frame = requestAnimationFrame(loop);
    return () => {
      live = false;
      cancelAnimationFrame(frame);
    };
  }, [labels]);

  const onClick = onPick
    ? (e: React.MouseEvent<HTMLCanvasElement>) => {
        const box = e.currentTarget.getBoundingClientRect();
        onPick(pickTube(hits.current, e.clientX - box.left, e.clientY - box.top), e.ctrlKey || e.metaKey || e.shiftKey);
      }
    : undefined;

  return (
    <canvas
      ref={canvasRef}
      className={`tubesview${onPick ? ' tubesview--pick' : ''}`}
      aria-label="Vue de face des tubes LED en direct"
      onClick={onClick}
    />
  );
}
