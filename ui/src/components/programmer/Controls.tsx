// The programmer's controls. Each works on the reference fixture (the first
// selected one) and writes through the programmer store to every selected fixture.
import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { calibrationOf } from '../../model/aim';
import { findWheelSlot, goboPicture } from '../../model/color';
import {
  activeSpan, chipValue, partChips, colorWheelSpans, dimmerQuickChips, dmxValue, faderText, goboSlotName, goboSlotTitle, goboWheelSpans,
  percentOf, presetTitle, rangePosition, rangeValue, isFixedRange, sliderPosition, sliderValue, swatchLook, swatchValue,
  toggleIcon, toggleIsOn, toggleWrite,
} from '../../model/programmer';
import { getProfile, modeHas, to8 } from '../../model/profiles';
import type { ActionControl, FaderControl, ModesControl, Profile, ValueRange, WheelControl } from '../../model/profileTypes';
import { aimTargets, expandFixtures, programmerValue } from '../../model/show';
import { isTubeId } from '../../model/matrix';
import { roundHalfUp } from '../../model/util';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { Slider } from './Slider';
import { AimSign } from './AimSign';
import { useUiStore } from '../../stores/uiStore';
import { FormationPad } from '../live/FormationPad';

type Ref = { id: number; profile?: string };

/** The programmer map, one attribute's value for the fixture, and the writer. */
function useControlValue(fixture: Ref) {
  const values = useProgrammerStore((s) => s.values);
  return {
    values,
    value: (attr: string) => programmerValue(values, fixture, attr),
    setValue: (attr: string, v: number) => useProgrammerStore.getState().setValue(attr, v),
  };
}

function ControlRow({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="p1row">
      <div className="p1row__label">{label}</div>
      <div className="p1row__body">{children}</div>
    </div>
  );
}

function ChipRanges({ spans, d, set }: { spans: readonly ValueRange[]; d: number | undefined; set: (d: number) => void }) {
  const active = activeSpan(spans, d);
  const moving = active && !isFixedRange(active) && d !== undefined ? active : undefined;
  const pos = moving && d !== undefined ? rangePosition(d, moving) : 0;
  return (
    <>
      <div className="p1chips">
        {spans.map((s, i) => (
          <button key={i} className={`chip${s === active ? ' chip--on' : ''}`} onClick={() => set(chipValue(s))}>
            {s.label}
          </button>
        ))}
      </div>
      {moving && (
        <div className="p1slider">
          <Slider value={roundHalfUp(pos * 1000)} label={`${moving.label} : vitesse`} onValue={(x) => set(rangeValue(x / 1000, moving))} />
          <span className="p1slider__val">{roundHalfUp(pos * 100)} %</span>
        </div>
      )}
    </>
  );
}

function PresetChips({ presets, d, set }: { presets: readonly ValueRange[]; d: number; set: (d: number) => void }) {
  const active = activeSpan(presets, d);
  return (
    <div className="p1chips p1chips--presets">
      {presets.map((s, i) => (
        <button key={i} className={`chip${s === active ? ' chip--on' : ''}`} title={presetTitle(s)} onClick={() => set(chipValue(s))}>
          {s.label}
        </button>
      ))}
    </div>
  );
}

export function FaderSlider({ control, fixture }: { control: FaderControl; fixture: Ref }) {
  const { value, setValue } = useControlValue(fixture);
  const v = value(control.attr);
  const p = percentOf(v);
  return (
    <ControlRow label={control.label}>
      <div className="p1fader">
        <div className="p1slider">
          <Slider value={sliderPosition(v)} label={control.label} attr={control.attr} onValue={(x) => setValue(control.attr, sliderValue(x))} />
          <span className="p1slider__val">{faderText(control, v)}</span>
        </div>
        {control.ends && (
          <div className="p1ends">
            <span>{control.ends[0]}</span>
            <span>{control.ends[1]}</span>
          </div>
        )}
        {control.presets && control.presets.length > 0 && (
          <PresetChips presets={control.presets} d={to8(v)} set={(d) => setValue(control.attr, dmxValue(d))} />
        )}
        {control.attr === 'dimmer' && (
          <div className="p1chips p1chips--quick">
            {dimmerQuickChips.map((q) => (
              <button key={q.p} className={`chip${p === q.p ? ' chip--on' : ''}`} onClick={() => setValue('dimmer', q.value)}>
                {q.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </ControlRow>
  );
}

export function ModesChips({ control, fixture }: { control: ModesControl; fixture: Ref }) {
  const { value, setValue } = useControlValue(fixture);
  return (
    <ControlRow label={control.label}>
      <ChipRanges spans={control.modes ?? []} d={to8(value(control.attr))} set={(d) => setValue(control.attr, dmxValue(d))} />
    </ControlRow>
  );
}

export function ToggleControls({ toggles, fixture }: { toggles: readonly ModesControl[]; fixture: Ref }) {
  const { value, setValue } = useControlValue(fixture);
  if (!toggles.length) return null;
  return (
    <div className="p1toggles">
      {toggles.map((t) => {
        const v = value(t.attr);
        const on = toggleIsOn(v);
        return (
          <button key={t.attr} className={`p1toggle${on ? ' p1toggle--on' : ''}`} onClick={() => setValue(t.attr, toggleWrite(t, v))}>
            <span className="p1toggle__icon" style={{ background: toggleIcon(t.attr), opacity: on ? 1 : 0.45 }} />
            <b>{t.label}</b>
            <span className="p1toggle__state">{on ? 'avec' : 'sans'}</span>
          </button>
        );
      })}
    </div>
  );
}

export function ActionButtons({ actions }: { actions: readonly ActionControl[] }) {
  const run = (a: ActionControl) => {
    const go = () => {
      useProgrammerStore.getState().pulse(a.attr, a.value, a.ms);
      useUiStore.getState().showToast(`${a.label} : commande envoyée pendant ${roundHalfUp(a.ms / 1000)} s.`);
    };
    if (a.confirm) useUiStore.getState().ask({ text: a.confirm, ok: a.label, danger: a.tone === 'danger', action: go });
    else go();
  };
  return (
    <div className="p1actions">
      {actions.map((a, i) => (
        <button key={i} className={`p1action${a.tone ? ` p1action--${a.tone}` : ''}`} onClick={() => run(a)}>
          {a.label}
        </button>
      ))}
    </div>
  );
}

export function ColorControl({ wheel, toggles, fixture }: { wheel: WheelControl; toggles: readonly ModesControl[]; fixture: Ref }) {
  const { values, value, setValue } = useControlValue(fixture);
  const [halfOn, setHalfOn] = useState(false);
  const slots = wheel.slots ?? [];
  const d = to8(value(wheel.attr));
  const m = findWheelSlot(wheel, d);
  const hasHalf = typeof wheel.half === 'number';
  const half = halfOn && hasHalf;
  const rainbows = toggles.filter((t) => t.attr === 'rainbow');
  const rainbowOn = rainbows.some((t) => toggleIsOn(value(t.attr)));
  const attrs = [wheel.attr, ...toggles.map((t) => t.attr)];
  const none = attrs.every((a) => !Object.prototype.hasOwnProperty.call(values, `${fixture.id}.${a}`));
  const pickSlot = (i: number) => {
    for (const t of rainbows) if (toggleIsOn(value(t.attr))) setValue(t.attr, dmxValue(t.modes[0].from));
    setValue(wheel.attr, swatchValue(wheel, slots[i], half));
  };
  return (
    <>
      <ControlRow label="Roue">
        <ChipRanges spans={colorWheelSpans(wheel, d)} d={d} set={(x) => setValue(wheel.attr, dmxValue(x))} />
        {hasHalf && (
          <div className="p1chips">
            <button
              className={`chip${halfOn || m.half ? ' chip--on' : ''}`}
              title="Deux couleurs à la fois, moitié-moitié"
              onClick={() => setHalfOn(!halfOn)}
            >
              Demi-couleurs
            </button>
          </div>
        )}
      </ControlRow>
      <div className="p1swatches">
        <button
          className={`p1sw p1sw--none${none ? ' p1sw--on' : ''}`}
          title="Aucune : la scène ne touchera pas à la couleur"
          onClick={() => useProgrammerStore.getState().releaseAttrs(attrs)}
        >
          <span className="p1sw__name">Aucune</span>
        </button>
        {slots.map((s, i) => {
          const look = swatchLook(wheel, i, half);
          const on = m.index === i && !rainbowOn && !none;
          return (
            <button
              key={i}
              className={`p1sw${on ? ' p1sw--on' : ''}`}
              title={look.name}
              style={{ background: look.background, boxShadow: on ? `0 0 16px ${s.hex ?? '#FFCE61'}` : undefined }}
              onClick={() => pickSlot(i)}
            >
              <span className="p1sw__name">{look.name}</span>
            </button>
          );
        })}
        {toggles.map((t) => {
          const v = value(t.attr);
          const on = toggleIsOn(v);
          return (
            <button
              key={t.attr}
              className={`p1sw p1sw--toggle${on ? ' p1sw--on' : ''}`}
              title={t.label}
              style={{ background: toggleIcon(t.attr) }}
              onClick={() => setValue(t.attr, toggleWrite(t, v))}
            >
              <span className="p1sw__name">{t.label}</span>
            </button>
          );
        })}
      </div>
    </>
  );
}

export function GoboControl({ wheel, fixture }: { wheel: WheelControl; fixture: Ref }) {
  const { value, setValue } = useControlValue(fixture);
  const slots = wheel.slots ?? [];
  const d = to8(value(wheel.attr));
  const m = findWheelSlot(wheel, d);
  return (
    <>
      <ControlRow label="Effet">
        <ChipRanges spans={goboWheelSpans(wheel, d)} d={d} set={(x) => setValue(wheel.attr, dmxValue(x))} />
      </ControlRow>
      <div className="p1gobos">
        {slots.map((s, i) => (
          <button
            key={i}
            className={`p1gobo${m.index === i ? ' p1gobo--on' : ''}`}
            title={goboSlotTitle(s, i)}
            onClick={() => setValue(wheel.attr, dmxValue(s.value))}
          >
            <span className="p1gobo__pic" style={{ background: goboPicture(s, i) }} />
            <span className="p1gobo__name">{goboSlotName(i)}</span>
          </button>
        ))}
      </div>
    </>
  );
}

/** The selected ids that can move: fixtures whose own mode has pan or tilt. */
function movingIds(selected: readonly number[]): number[] {
  const byId = new Map(expandFixtures(useShowStore.getState().show).map((e) => [e.id, e]));
  return selected.filter((id) => {
    const e = byId.get(id);
    if (!e || isTubeId(id)) return false;
    const p = getProfile(e.profile);
    return modeHas(p, e.mode, 'pan') || modeHas(p, e.mode, 'tilt');
  });
}

function XyPad({ fixture, profile }: { fixture: Ref; profile: Profile | undefined }) {
  const { value } = useControlValue(fixture);
  const pad = useRef<HTMLDivElement>(null);
  const pan = value('pan');
  const tilt = value('tilt');
  const panDeg = profile?.panDeg ?? 540;
  const tiltDeg = profile?.tiltDeg ?? 270;
  const apply = (e: ReactPointerEvent) => {
    const r = pad.current?.getBoundingClientRect();
    if (!r || r.width <= 0 || r.height <= 0) return;
    const x = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    const y = Math.min(1, Math.max(0, (e.clientY - r.top) / r.height));
    const store = useProgrammerStore.getState();
    const map: Record<number, Record<string, number>> = {};
    for (const id of movingIds(store.selected)) map[id] = { pan: x * 65535, tilt: (1 - y) * 65535 };
    store.setValues(map);
  };
  return (
    <div
      ref={pad}
      className="xy xy--p1"
      role="slider"
      aria-label="Pan et tilt"
      aria-valuetext={`pan ${roundHalfUp((pan / 65535) * panDeg)}°, tilt ${roundHalfUp((tilt / 65535) * tiltDeg)}°`}
      tabIndex={0}
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture(e.pointerId);
        apply(e);
      }}
      onPointerMove={(e) => {
        if (e.currentTarget.hasPointerCapture(e.pointerId)) apply(e);
      }}
    >
      <span className="xy__h" />
      <span className="xy__v" />
      <span className="xy__dot" style={{ left: `${(pan / 65535) * 100}%`, top: `${(1 - tilt / 65535) * 100}%` }} />
      <span className="xy__label xy__label--pan">PAN</span>
      <span className="xy__label xy__label--tilt">TILT</span>
    </div>
  );
}

/** The formation pad over the selected fixtures, tubes left out. */
function FormationOfSelection() {
  const selected = useProgrammerStore((s) => s.selected);
  const ids = useMemo(() => selected.filter((id) => !isTubeId(id)), [selected]);
  return (
    <div className="p1formation">
      <FormationPad ids={ids} />
    </div>
  );
}

export function PositionModeSwitch({ fixture, profile }: { fixture: Ref; profile: Profile | undefined }) {
  const posMode = useUiStore((s) => s.posMode);
  const setPosMode = useUiStore((s) => s.setPosMode);
  return (
    <div className="p1panel p1panel--xy">
      <div className="seg" role="group" aria-label="Mode du pavé de position">
        <button
          className={`seg__btn${posMode === 'same' ? ' seg__btn--on' : ''}`}
          title="Toutes les lyres choisies reçoivent le même pan / tilt"
          onClick={() => setPosMode('same')}
        >
          Identiques
        </button>
        <button
          className={`seg__btn${posMode === 'formation' ? ' seg__btn--on' : ''}`}
          title="On déplace les faisceaux au sol : chaque lyre garde sa place par rapport au centre calibré"
          onClick={() => setPosMode('formation')}
        >
          Formation
        </button>
      </div>
      {posMode === 'same' ? <XyPad fixture={fixture} profile={profile} /> : <FormationOfSelection />}
    </div>
  );
}

export function AimPointChips({ fixture }: { fixture: Ref }) {
  const show = useShowStore((s) => s.show);
  const { value, values } = useControlValue(fixture);
  const aiming = Object.prototype.hasOwnProperty.call(values, `${fixture.id}.aim`) ? value('aim') : undefined;
  const cal = calibrationOf(show, fixture.id);
  return (
    <ControlRow label="Viser">
      <div className="p1chips">
        {aimTargets(show).map((t) => (
          <button
            key={t.id}
            className={`chip${aiming === t.id ? ' chip--on' : ''}`}
            title="La lyre vise ce point et le suit quand tu le déplaces"
            onClick={() => useProgrammerStore.getState().aimAt(t.id)}
          >
            <AimSign /> {t.name}
          </button>
        ))}
        {typeof cal?.panC !== 'number' && (
          <button className="chip chip--warn" title="Appareils › Calibration" onClick={() => useUiStore.getState().open('calib')}>
            à calibrer
          </button>
        )}
      </div>
    </ControlRow>
  );
}

export function PartSelector() {
  const show = useShowStore((s) => s.show);
  const selected = useProgrammerStore((s) => s.selected);
  const chips = partChips(expandFixtures(show), selected, show.fixtures);
  if (!chips.length) return null;
  const sel = new Set(selected);
  return (
    <div className="p1parts" role="group" aria-label="Parties de l'appareil">
      <span className="label">Parties</span>
      <div className="p1chips">
        {chips.map((c, i) => {
          const on = c.ids.length === selected.length && c.ids.every((id) => sel.has(id));
          return (
            <button key={i} className={`chip${on ? ' chip--on' : ''}`} title={c.title} onClick={() => useProgrammerStore.getState().select(c.ids)}>
              {c.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
