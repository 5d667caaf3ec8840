import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/inter/800.css';
import '@fontsource/inter-tight/700.css';
import '@fontsource/inter-tight/800.css';
import '@fontsource/inter-tight/900.css';
import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { App } from './components/App';
import { SessionRefused } from './components/SessionRefused';
import { sessionProblem } from './api/host';
import { installPageListeners } from './components/pageListeners';
import { armForcedSplashRemoval } from './components/splash';
import './components/showFiles'; // its report of a failed show sync
import { flushOnPageHide } from './stores/showSync';

armForcedSplashRemoval();
installPageListeners();
flushOnPageHide(window);
const root = document.getElementById('root');
if (root) {
  const view = createRoot(root);
  view.render(<App />);
  // An address already used (or none) gives a page whose every command is
  // refused: it says so in place of the interface.
  void sessionProblem().then((problem) => {
    if (!problem) return;
    document.getElementById('splash')?.remove();
    view.render(<SessionRefused problem={problem} />);
  });
}

