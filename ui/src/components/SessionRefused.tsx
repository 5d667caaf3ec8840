// In place of the interface when the host gives this page no session: every
// command would be refused, so the page says why and what to do.
import type { SessionProblem } from '../api/host';
import { Logo } from './TopBar';
import '../styles/session.css';

const texts: Record<SessionProblem, { title: string; body: string }> = {
  used: {
    title: 'Cette adresse a déjà servi',
    body:
      "Chaque lancement de Brivane DMX affiche une adresse qui ne s'ouvre qu'une fois, et celle-ci a déjà été ouverte " +
      '(dans un onglet fermé depuis, ou dans un autre navigateur).',
  },
  refused: {
    title: "Cette adresse n'est pas celle de ce lancement",
    body: 'Elle vient sans doute d\'un lancement précédent de Brivane DMX.',
  },
  none: {
    title: 'Pas de session',
    body: "Cette page a été ouverte sans l'adresse que Brivane DMX affiche à son lancement.",
  },
};

const sessionRemedy =
  'Pour en obtenir une nouvelle, redémarre Brivane DMX : il affiche au lancement une nouvelle adresse à ouvrir dans ce navigateur.';

export function SessionRefused({ problem }: { problem: SessionProblem }) {
  const t = texts[problem];
  return (
    <main className="session" role="alert" data-problem={problem}>
      <Logo />
      <h1 className="session__title">{t.title}</h1>
      <p>{t.body}</p>
      <p className="session__remedy">{sessionRemedy}</p>
    </main>
  );
}
