// The movement window of the calibration's second card: set with the fixtures
// themselves in four limits, then tried by a tour of its corners.
import { useEffect, useRef, useState } from 'react';
import { calibrationOf } from '../../model/aim';
import {
  centresOutside, checkWindow, isCalibrated, liresLabel, testCorner, TEST_STEP_MS, type Limits, type WindowRect, type WindowScope,
} from '../../model/calibration';
import type { FixtureEntry } from '../../model/show';
import { aimAtHome, programmer, show, store, toast, windowOf } from './calibrationMoves';
import type { CalibrationTarget } from './useCalibrationTarget';

/** A window being set: the fixtures it is set with, their windows before, and the limits taken so far. */
interface Capture { ids: number[]; old: Map<number, WindowRect | undefined>; lim: Limits }

/** The fixtures a window goes to: the working ones, those of their models, or every one listed. */
export function windowTargets(scope: WindowScope, listed: readonly FixtureEntry[], working: readonly FixtureEntry[]): number[] {
  if (scope === 'all') return listed.map((e) => e.id);
  if (scope === 'model') {
    const profiles = new Set(working.map((e) => e.profile));
    return listed.filter((e) => profiles.has(e.profile)).map((e) => e.id);
  }
  return working.map((e) => e.id);
}

const restore = (c: Capture) => {
  for (const id of c.ids) store().setCalib([id], { window: c.old.get(id) });
};

/**
 * Setting the window with the fixtures.
 *
 *   none ──start──▶ capturing: the working fixtures lose their window and light up,
 *                   at their centre when one of them is calibrated
 *   capturing ──take(limit)──▶ capturing with that limit at the first fixture's
 *                   aim (a refused one keeps what the check keeps), or none once
 *                   the four make a window, which goes to the scope's fixtures
 *   capturing ──cancel, a selection other than the captured fixtures, or the
 *                   dialog closing──▶ none, the windows before put back
 */
export function useWindowCapture(target: CalibrationTarget, scope: WindowScope) {
  const { selected, working, listed, movers, pan, tilt } = target;
  const [capture, setCapture] = useState<Capture | null>(null);
  const captureRef = useRef<Capture | null>(null);
  captureRef.current = capture;

  useEffect(
    () => () => {
      if (captureRef.current) restore(captureRef.current);
    },
    [],
  );
  useEffect(() => {
    const c = captureRef.current;
    if (!c) return;
    if (selected.length !== c.ids.length || c.ids.some((id) => !selected.includes(id))) {
      restore(c);
      setCapture(null);
    }
  }, [selected]);

  const start = () => {
    const ids = working.map((e) => e.id);
    const old = new Map(ids.map((id) => [id, windowOf(show(), id)]));
    store().setCalib(ids, { window: undefined });
    const anyCal = ids.some((id) => isCalibrated(calibrationOf(show(), id)));
    const map: Record<number, Record<string, number>> = {};
    for (const id of ids) {
      const c = calibrationOf(show(), id);
      map[id] = anyCal ? { dimmer: 65535, pan: c?.panC ?? pan, tilt: c?.tiltC ?? tilt } : { dimmer: 65535 };
    }
    programmer().setValues(map);
    setCapture({ ids, old, lim: {} });
  };

  const take = (key: keyof Limits) => {
    if (!capture) return;
    const lim: Limits = { ...capture.lim, [key]: Math.round(key === 'left' || key === 'right' ? pan : tilt) };
    const r = checkWindow(lim);
    if (r.kind === 'more') setCapture({ ...capture, lim });
    else if (r.kind === 'refused') {
      toast(r.message);
      setCapture({ ...capture, lim: r.keep });
    } else {
      const targets = windowTargets(scope, listed, working);
      store().setCalib(targets, { window: r.window });
      setCapture(null);
      const outside = centresOutside(show(), targets, r.window);
      const names = outside.map((id) => movers.find((e) => e.id === id)?.name ?? String(id));
      toast(outside.length
        ? `Fenêtre appliquée à ${liresLabel(targets.length)}. Attention : le centre est hors de la fenêtre pour ${names.join(', ')}.`
        : `Fenêtre appliquée à ${liresLabel(targets.length)}. « Tester » lui fait faire le tour.`);
    }
  };

  const cancel = () => {
    if (capture) restore(capture);
    setCapture(null);
  };

  return { capture, start, take, cancel };
}

/**
 * The window test.
 *
 *   idle ──run──▶ touring: the working fixtures that have a window light up and
 *                 go to one corner every TEST_STEP_MS, five steps in all, then
 *                 the calibrated ones aim at their home point ──▶ idle
 *   touring ──run again, stop, or the dialog closing──▶ idle where they stand
 */
export function useWindowTest(working: readonly FixtureEntry[]) {
  const [testing, setTesting] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const stop = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setTesting(false);
  };

  const run = () => {
    if (testing) {
      stop();
      return;
    }
    const ids = working.filter((e) => windowOf(show(), e.id)).map((e) => e.id);
    if (!ids.length) {
      toast('Aucune fenêtre à tester sur la sélection.');
      return;
    }
    const dimmers: Record<number, Record<string, number>> = {};
    for (const id of ids) dimmers[id] = { dimmer: 65535 };
    programmer().setValues(dimmers);
    setTesting(true);
    let n = 0;
    const step = () => {
      if (n > 4) {
        aimAtHome(ids.filter((id) => isCalibrated(calibrationOf(show(), id))));
        timer.current = null;
        setTesting(false);
        return;
      }
      const map: Record<number, Record<string, number>> = {};
      for (const id of ids) map[id] = testCorner(windowOf(show(), id), n);
      programmer().setValues(map);
      n++;
      timer.current = setTimeout(step, TEST_STEP_MS);
    };
    step();
  };

  return { testing, run, stop };
}
