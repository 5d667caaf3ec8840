// The values of the selected fixtures, one row per fixture.
import { Marquee } from '../Marquee';
import { memo, useDeferredValue, useState } from 'react';
import { sheetCell, valueKeysById } from '../../model/programmer';
import type { Profile, ValueColumn } from '../../model/profileTypes';
import type { FixtureEntry } from '../../model/show';
import { useProgrammerStore, type Values } from '../../stores/programmerStore';

function Cell({ x, reference, attr, values }: { x: FixtureEntry; reference: Profile | undefined; attr: string; values: Values }) {
  const c = sheetCell(x, reference, attr, values);
  if (c.kind === 'none') return <div className="vcell vcell--dim" role="cell">—</div>;
  const cls = `vcell${c.set ? ' vcell--set' : ' vcell--dim'}`;
  switch (c.kind) {
    case 'color':
      return (
        <div className={cls} role="cell">
          <span className="vcell__sw" style={{ background: c.css }} />
          <span className="cut">{c.label}</span>
        </div>
      );
    case 'gobo':
      return (
        <div className={cls} role="cell">
          <span className="vcell__gobo" style={{ background: c.picture }} />
          <span className="cut">{c.text}</span>
        </div>
      );
    case 'dimmer':
      return (
        <div className={cls} role="cell">
          <span className="vcell__bar">
            <span style={{ width: `${c.fill * 100}%` }} />
          </span>
          <span className="cut">{c.text}</span>
        </div>
      );
    case 'toggle':
      return <div className={cls} role="cell"><span className="cut">{c.on ? 'Oui' : '—'}</span></div>;
    default:
      return <div className={cls} role="cell"><span className="cut">{c.text}</span></div>;
  }
}

interface RowProps { x: FixtureEntry; reference: Profile | undefined; columns: readonly ValueColumn[]; values: Values; valueKey: string }

// Redraws only when the fixture's own values (its key) or its columns change.
export const Row = memo(
  function Row({ x, reference, columns, values }: RowProps) {
    return (
      <div className="vrow" role="row" data-fixture={x.id}>
        <button className="vcell vcell--name" role="cell" title="Ne garder que cet appareil" onClick={() => useProgrammerStore.getState().select([x.id])}>
          <Marquee>{x.name}</Marquee>
        </button>
        {columns.map((c) => (
          <Cell key={c.attr} x={x} reference={reference} attr={c.attr} values={values} />
        ))}
      </div>
    );
  },
  (a, b) => a.x === b.x && a.reference === b.reference && a.columns === b.columns && a.valueKey === b.valueKey,
);

const NO_COLUMNS: readonly ValueColumn[] = [];
const ROW_PX = 22;
const SHOWN_ROWS = 12;
const OVERSCAN = 4;

// One step behind the programmer (deferred): with many fixtures selected, a
// fader drag sends and redraws its own control first, the rows after.
export const ValuesSheet = memo(function ValuesSheet({ fixtures, reference }: { fixtures: readonly FixtureEntry[]; reference: Profile | undefined }) {
  const values = useDeferredValue(useProgrammerStore((s) => s.values));
  const columns = Array.isArray(reference?.columns) ? reference!.columns : NO_COLUMNS;
  const keys = valueKeysById(values);
  // Only the rows in sight are drawn: a drag over hundreds of fixtures
  // changes every row, and drawing them all would hold up the next event.
  const [top, setTop] = useState(0);
  const first = Math.max(0, Math.floor(top / ROW_PX) - OVERSCAN);
  const last = Math.min(fixtures.length, first + SHOWN_ROWS + 2 * OVERSCAN);
  const grid = { ['--vcols' as string]: `92px repeat(${columns.length}, minmax(0, 1fr))` };
  return (
    <div className="table table--compact vsheet" role="table" aria-label="Valeurs des appareils sélectionnés" style={grid}>
      <div className="vrow vrow--head" role="row">
        <div className="vcell" role="columnheader">APPAREIL</div>
        {columns.map((c) => (
          <div key={c.attr} className="vcell" role="columnheader" title={c.label}>
            <span className="cut">{c.label}</span>
          </div>
        ))}
      </div>
      <div
        className="vsheet__rows"
        style={{ maxHeight: SHOWN_ROWS * ROW_PX }}
        onScroll={(e) => setTop(e.currentTarget.scrollTop)}
      >
        <div style={{ height: first * ROW_PX }} />
        {fixtures.slice(first, last).map((x) => (
          <Row key={x.id} x={x} reference={reference} columns={columns} values={values} valueKey={keys.get(x.id) ?? ''} />
        ))}
        <div style={{ height: (fixtures.length - last) * ROW_PX }} />
      </div>
    </div>
  );
});
