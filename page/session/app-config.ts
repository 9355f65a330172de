// The page's fixed configuration. The back end's origin is the build setting
// `backendUrl` of velto.config.json; only a test (the test host, or the
// window under WebDriver) may name another one.
import buildSettings from '../../velto.config.json';
import { testBackendOverride } from '../platform/invoke';

function apiUrlOf(origin: string): string {
  return `${origin.replace(/\/+$/, '')}/api`;
}

export const appConfig = {
  appName: 'VELTO',
  appVersion: '1.0.8',
  /** Every endpoint path of API_ENDPOINTS is appended to this. */
  apiUrl: apiUrlOf(testBackendOverride() ?? buildSettings.backendUrl),
  assetsDir: '',
  auth: { redirectPath: '/dashboard' },
} as const;
