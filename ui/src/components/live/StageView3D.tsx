// The "3D" choice of the left panel: the room, the rig and its beams in haze,
// the LED tubes and the audience, played from the live values.
import { useEffect, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useShowStore } from '../../stores/showStore';
import { useStageStore } from '../../stores/stageStore';
import { tubesActive, useEngineStore } from '../../stores/engineStore';
import { createStage, type FrameInputs, type StageController } from './stageScene';
import { useLiveOutput, useTubeFeed, useViewLevel, useViewValues } from './useLiveOutput';

export function StageView3D() {
  const live = useLiveOutput();
  const values = useViewValues(live);
  const level = useViewLevel();
  const show = useShowStore((s) => s.show);
  const tubes = useEngineStore((s) => (tubesActive(s) ? s.tubes : null));
  const { haze, people, setStage } = useStageStore(useShallow((s) => ({ haze: s.haze, people: s.people, setStage: s.setStage })));
  const box = useRef<HTMLDivElement>(null);
  const stage = useRef<StageController | null>(null);
  const [failed, setFailed] = useState(false);
  useTubeFeed(tubes !== null);
  // Read by the frame loop at every frame, so values never rebuild the scene.
  const inputs = useRef<FrameInputs>({ values, level, haze, tubeBytes: null });
  inputs.current = { values, level, haze, tubeBytes: null };

  useEffect(() => {
    try {
      stage.current = createStage(box.current!, () => {
        inputs.current.tubeBytes = useEngineStore.getState().tubeBytes;
        return inputs.current;
      });
    } catch {
      setFailed(true);
    }
    // The frame loop sleeps while nothing moves: new tube colours wake it.
    const unsubscribe = useEngineStore.subscribe((s, prev) => {
      if (s.tubeBytes !== prev.tubeBytes) stage.current?.wake();
    });
    return () => {
      unsubscribe();
      stage.current?.dispose();
      stage.current = null;
    };
  }, []);
  useEffect(() => {
    stage.current?.rebuild(useShowStore.getState().show, tubes);
  }, [show.plan, show.fixtures, show.calibration, show.points, show.zones, tubes]);
  useEffect(() => {
    stage.current?.people(people);
  }, [people]);
  useEffect(() => {
    stage.current?.wake();
  }, [values, level, haze]);

  return (
    <div className="view3d plan__view">
      <div className="view3d__gl" role="img" aria-label="Vue 3D de la salle" ref={box}>
        {failed && <p className="view3d__none">Vue 3D indisponible : cet affichage ne fournit pas WebGL.</p>}
      </div>
      {!failed && (
        <div className="view3d__bar">
          <span className="small dim">Glisser : tourner · molette : zoom · clic droit : déplacer</span>
          <div className="view3d__tools">
            <label className="view3d__haze" title="Densité de la fumée : faisceaux plus ou moins visibles">
              Fumée
              <input type="range" className="mrange" min={0} max={100} aria-label="Fumée" value={Math.round(haze * 100)} onChange={(e) => setStage({ haze: Number(e.target.value) / 100 })} />
            </label>
            <button
              className={`btn btn--xs${people ? ' btn--goldline' : ''}`}
              aria-pressed={people}
              title="Public sur la piste et DJ derrière la régie, en silhouettes"
              onClick={() => setStage({ people: !people })}
            >
              Public
            </button>
            <button className="btn btn--xs" title="Revenir au point de vue de départ, face à la scène" onClick={() => stage.current?.recenter()}>
              Recentrer
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
