import { createRoot } from 'react-dom/client';
import { App } from './App';
import { initBridgeToken } from './bridge/token';
import './fonts.css';
import './styles.css';

initBridgeToken();
createRoot(document.getElementById('root')!).render(<App />);
