[[PARAMETERS]]
// Voxel characters: skinned with _F01_Skinning (one joint per block). Texture coordinates 0 pick
// the block's colour in albedoMap (a 64 x 1 palette: a model's own or a driver skin), texture
// coordinates 1 are the face corner for the block's bevel and grain in noiseMap, and the vertex
// colour's red is the corner's ambient occlusion. Drawn in one pass with the sun (without shadow
// maps part of the light; with them, _FLAG_SHADOWMAP, darkened where the sun's map says it is
// hidden), lit at the vertices: every block stays flat however its joint turns it.
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
float4 ambientCol = {0.25, 0.25, 0.25, 1.0};
// The environment (renderWorldGlobal.material; utilityLib/environment.glsl):
float4 sunDirection = {0.0, -1.0, 0.0, 0.0};
float4 sunColor = {0.0, 0.0, 0.0, 0.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = None; };
sampler2D noiseMap = sampler_state { Address = Clamp; Filter = Bilinear; };

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

context SHADOWMAP
{
	VertexShader = compile VS_SHADOWMAP;
	PixelShader = compile FS_SHADOWMAP;
}

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
uniform mat3 worldNormalMat;
uniform vec4 ambientCol;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
attribute vec4 color;
#ifdef _F01_Skinning
uniform vec4 skinMatRows[75 * 3];
attribute vec4 joints;
attribute vec4 weights;
#endif
varying vec2 paletteUV;
varying vec2 faceUV;
varying vec3 light;
#include "utilityLib/environment.glsl"
#ifdef _FLAG_SHADOWMAP
#define SUN_SHADOW_VERTEX
#include "utilityLib/sunShadow.glsl"
varying vec3 sun;
varying highp vec4 shadowCoord;
#endif

void main()
{
	vec4 pos = vec4(vertPos, 1.0);
	vec3 nrm = normal;
#ifdef _F01_Skinning
	vec4 row0 = vec4(0.0), row1 = vec4(0.0), row2 = vec4(0.0);
	for (int i = 0; i < 4; ++i)
	{
		int j = int(joints[i]) * 3;
		row0 += skinMatRows[j] * weights[i];
		row1 += skinMatRows[j + 1] * weights[i];
		row2 += skinMatRows[j + 2] * weights[i];
	}
	pos = vec4(dot(row0, pos), dot(row1, pos), dot(row2, pos), 1.0);
	nrm = vec3(dot(row0.xyz, nrm), dot(row1.xyz, nrm), dot(row2.xyz, nrm));
#endif
	vec4 world = worldMat * pos;
	vec3 n = normalize(worldNormalMat * nrm);
	paletteUV = texCoords0;
	faceUV = texCoords1;
	float ao = color.r;
	light = ambientCol.rgb * (0.8 + 0.2 * n.y) * ao;
#ifdef _FLAG_SHADOWMAP
	sun = environmentSun(n) * (0.4 + 0.6 * ao);
	shadowCoord = sunShadowCoord(world.xyz, n);
#else
	light += environmentSun(n) * (0.4 + 0.6 * ao);
#endif
	gl_Position = viewProjMat * world;
}

[[VS_SHADOWMAP]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
#ifdef _F01_Skinning
uniform vec4 skinMatRows[75 * 3];
attribute vec4 joints;
attribute vec4 weights;
#endif

void main()
{
	vec4 pos = vec4(vertPos, 1.0);
	vec3 nrm = vec3(0.0);
#ifdef _F01_Skinning
	vec4 row0 = vec4(0.0), row1 = vec4(0.0), row2 = vec4(0.0);
	for (int i = 0; i < 4; ++i)
	{
		int j = int(joints[i]) * 3;
		row0 += skinMatRows[j] * weights[i];
		row1 += skinMatRows[j + 1] * weights[i];
		row2 += skinMatRows[j + 2] * weights[i];
	}
	pos = vec4(dot(row0, pos), dot(row1, pos), dot(row2, pos), 1.0);
	nrm = vec3(dot(row0.xyz, nrm), dot(row1.xyz, nrm), dot(row2.xyz, nrm));
#endif
	gl_Position = viewProjMat * worldMat * pos;
}

[[FS_SHADOWMAP]]
precision highp float;

void main()
{
	gl_FragColor = vec4(1.0);
}

[[FS_AMBIENT]]
precision highp float;
uniform vec4 matDiffuseCol;
uniform sampler2D albedoMap;
uniform sampler2D noiseMap;
varying vec2 paletteUV;
varying vec2 faceUV;
varying vec3 light;
#ifdef _FLAG_SHADOWMAP
#include "utilityLib/sunShadow.glsl"
varying vec3 sun;
varying highp vec4 shadowCoord;
#endif

void main()
{
	// The palette is read at its top level: a face has one colour, and neighbouring faces of
	// other colours must not blend in through a smaller mip level at their edges.
	vec3 color = texture2D(albedoMap, paletteUV, -16.0).rgb;
	vec4 surface = texture2D(noiseMap, faceUV);
	vec3 albedo = color * surface.rgb * matDiffuseCol.rgb;
#ifdef _FLAG_SHADOWMAP
	gl_FragColor = vec4(albedo * (light + sun * sunShadow(shadowCoord)), 1.0);
#else
	gl_FragColor = vec4(albedo * light, 1.0);
#endif
}
