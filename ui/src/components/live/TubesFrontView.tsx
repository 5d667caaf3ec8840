// Every LED of the tubes seen from the front, in the colours the backend
// sends them, drawn again only when the picture would change.
import { useEffect, useRef } from 'react';
import type { TubesConfig } from '../../api/types';
import { frontLayout, pickTube, type TubeHit } from '../../model/tubesFront';
import { useEngineStore } from '../../stores/engineStore';
import { drawTubes } from './drawTubes';
import { useTubeFeed } from './useLiveOutput';

interface TubesFrontViewProps {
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
  const redraw = useRef(() => {});
  useTubeFeed();

  // Drawn when the feed brings other colours, the tubes, highlight or
  // selection change, or the canvas is resized; never for the same picture.
  useEffect(() => {
    const draw = () => {
      const bytes = useEngineStore.getState().tubeBytes;
      const canvas = canvasRef.current;
      if (!bytes || !canvas) return;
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
    redraw.current = draw;
    draw();
    const ro = typeof ResizeObserver !== 'undefined' && canvasRef.current ? new ResizeObserver(draw) : null;
    if (ro) ro.observe(canvasRef.current!);
    const unsubscribe = useEngineStore.subscribe((s, prev) => {
      if (s.tubeBytes && s.tubeBytes !== prev.tubeBytes) draw();
    });
    return () => {
      ro?.disconnect();
      unsubscribe();
    };
  }, [labels]);
  useEffect(() => redraw.current(), [config, highlight, selected]);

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
