// The page as the browser tests run it (vite build --mode browser-test): the
// render counter first, so that it stands in as the developer tools' hook
// before React's renderer loads, then the page itself, then the test hook.
import './renderCount';
import './main';
import './testHook';
