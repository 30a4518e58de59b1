import { Navigate, type RouteObject } from 'react-router';

import { AppFrame } from './components/AppFrame';
import { HomePage } from './pages/Home';
import { NotFoundPage } from './pages/NotFound';

/** The route table; feature folders add their routes as children of the frame. */
export const routes: RouteObject[] = [
  {
    element: <AppFrame />,
    children: [
      { index: true, element: <HomePage /> },
      // The desktop may open the page by its file name; that is the start page too.
      { path: 'index.html', element: <Navigate to="/" replace /> },
      { path: '*', element: <NotFoundPage /> },
    ],
  },
];
